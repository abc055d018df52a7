# The benchmark's reference: the fine timer's reading as bare port instructions, and
# the same 1000-pair minimum over it. Real mode; called from compiled code with calll,
# so it returns with retl. Keeps ebx, esi, edi, ebp, ds and es as the compiler expects.
        .code16
        .section .text.ReferenceReadOverhead,"ax",@progbits
        .globl  ReferenceReadOverhead
        .type   ReferenceReadOverhead, @function
# int32_t ReferenceReadOverhead(void): the smallest t2 - t1 of 1000 back-to-back pairs,
# starting from 32767.
ReferenceReadOverhead:
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        pushl   %ebp
        pushw   %fs
        movw    $0x0040, %ax            # BIOS data area
        movw    %ax, %fs
        movl    $32767, %ebp
        movw    $1000, %cx
1:      call    read_fine_time
        movl    %eax, %esi
        call    read_fine_time
        subl    %esi, %eax
        cmpl    %ebp, %eax
        jge     2f
        movl    %eax, %ebp
2:      loop    1b
        movl    %ebp, %eax
        popw    %fs
        popl    %ebp
        popl    %edi
        popl    %esi
        popl    %ebx
        retl
        .size   ReferenceReadOverhead, . - ReferenceReadOverhead

# int32_t ReferenceReadSpan(void): the last reading minus the first of 1000 readings
# in a row, for the mean time of one.
        .section .text.ReferenceReadSpan,"ax",@progbits
        .globl  ReferenceReadSpan
        .type   ReferenceReadSpan, @function
ReferenceReadSpan:
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        pushw   %fs
        movw    $0x0040, %ax
        movw    %ax, %fs
        call    read_fine_time
        movl    %eax, %esi
        movw    $999, %cx
4:      call    read_fine_time
        loop    4b
        subl    %esi, %eax
        popw    %fs
        popl    %edi
        popl    %esi
        popl    %ebx
        retl
        .size   ReferenceReadSpan, . - ReferenceReadSpan

        .section .text.reference_read_fine_time,"ax",@progbits
# One reading into eax; uses bx, dx, di. Near call, 16-bit return.
read_fine_time:
        cli
        movb    $0x0A, %al              # OCW3: next read of 20h gives the IRR
        outb    %al, $0x20
        xorb    %al, %al                # latch channel 0
        outb    %al, $0x43
        inb     $0x20, %al
        movb    %al, %bl                # bit 0: IRQ0 pending
        inb     $0x40, %al
        movb    %al, %dl
        inb     $0x40, %al
        movb    %al, %dh
        notw    %dx                     # elapsed = 65535 - count
        inb     $0x21, %al
        movb    %al, %bh
        movb    $0xFF, %al
        outb    %al, $0x21
        movw    %fs:0x6C, %di           # BIOS tick word
        movb    %bh, %al
        outb    %al, $0x21
        sti
        testb   $1, %bl
        jz      3f
        cmpw    $0xFF, %dx
        ja      3f
        incw    %di
3:      movw    %di, %ax
        shll    $16, %eax
        movw    %dx, %ax
        ret

        .section .note.GNU-stack,"",@progbits
