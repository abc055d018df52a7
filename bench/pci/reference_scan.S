# The benchmark's reference: one bare pass over a file, as fast as DOS and the CPU
# allow. 32 KiB DOS reads into the 64 KiB segment just above the program's own (a .COM
# owns all free memory, so that segment is ours and nothing else uses it), and one
# `repne scasb` for every CR. Real mode; called from compiled code with calll, so it
# returns with retl. Keeps ebx, esi, edi, ebp, ds and es as the compiler expects.
        .code16
        .section .text.ReferenceScanPass,"ax",@progbits
        .globl  ReferenceScanPass
        .type   ReferenceScanPass, @function
# uint32_t ReferenceScanPass(const char* path, uint32_t* lineEnds, uint32_t findCtrlZ):
# the bytes read, and the CRs among them in *lineEnds; FFFFFFFFh when the open fails.
# With findCtrlZ not 0, each block is first searched once for a Ctrl-Z as well (the
# search a text reader must make; the pass does not stop there). Arguments on the stack.
ReferenceScanPass:
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        pushl   %ebp
        pushw   %es
        movw    22(%esp), %dx           # path: 4 return + 16 registers + 2 es
        movw    $0x3D00, %ax            # open, read only
        int     $0x21
        jc      failed
        movw    %ax, %bx                # handle
        movw    %cs, %ax
        addw    $0x1000, %ax            # the segment above the program's
        movw    %ax, %es
        xorl    %esi, %esi              # bytes read
        xorl    %ebp, %ebp              # CRs found
read:   pushw   %ds
        pushw   %es
        popw    %ds
        xorw    %dx, %dx
        movw    $0x8000, %cx
        movb    $0x3F, %ah
        int     $0x21
        popw    %ds
        jc      close                   # a read error ends the pass like the end of the file
        testw   %ax, %ax
        jz      close
        movzwl  %ax, %ecx
        addl    %ecx, %esi
        xorw    %di, %di
        cmpl    $0, 30(%esp)            # findCtrlZ
        je      cr
        pushw   %cx
        movb    $0x1A, %al
        repne scasb
        popw    %cx
        xorw    %di, %di
cr:     movb    $0x0D, %al
scan:   repne scasb
        jne     read                    # block used up without another CR
        incl    %ebp
        jcxz    read                    # the CR was the block's last byte
        jmp     scan
close:  movb    $0x3E, %ah
        int     $0x21
        movw    26(%esp), %bx           # lineEnds
        movl    %ebp, (%bx)
        movl    %esi, %eax
        jmp     done
failed: movl    $0xFFFFFFFF, %eax
done:   popw    %es
        popl    %ebp
        popl    %edi
        popl    %esi
        popl    %ebx
        retl
        .size   ReferenceScanPass, . - ReferenceScanPass

        .section .note.GNU-stack,"",@progbits
