/* The master boot record of the bootable hard-disk image: the BIOS loads it at
 * 0000:7C00 with the drive in DL. It moves itself to 0000:0600, finds the active
 * partition of the table at offset 446, reads that partition's first sector to
 * 0000:7C00 (int 13h extended read by LBA where the BIOS has it, else by the entry's
 * cylinder, head and sector; three tries each) and jumps there with DL the drive and
 * DS:SI the partition's entry, as boot sectors expect. On failure it says why and
 * waits. Linked at 0600h; bytes 446-511 (table and signature) are the disk's own. */
    .code16
    .section .text
    .globl _start
_start:
    cli
    xorw %ax, %ax
    movw %ax, %ss
    movw $0x7C00, %sp
    movw %ax, %ds
    movw %ax, %es
    sti
    cld
    movw $0x7C00, %si
    movw $0x0600, %di
    movw $256, %cx
    rep movsw
    ljmp $0, $relocated

relocated:
    movb %dl, drive
    movw $table, %si
    movw $4, %cx
find_active:
    cmpb $0x80, (%si)
    je found
    addw $16, %si
    loop find_active
    movw $no_partition, %si
    jmp fail

found:
    movw %si, %bp                    /* the entry, kept for the boot sector */
    movb $0x41, %ah                  /* extended reads? */
    movw $0x55AA, %bx
    movb drive, %dl
    int $0x13
    jc by_chs
    cmpw $0xAA55, %bx
    jne by_chs
    testb $1, %cl
    jz by_chs
    movw 8(%bp), %ax                 /* the partition's first LBA */
    movw %ax, packet_lba
    movw 10(%bp), %ax
    movw %ax, packet_lba + 2
    movw $3, %di
by_lba:
    movw $packet, %si
    movb $0x42, %ah
    movb drive, %dl
    int $0x13
    jnc loaded
    call reset
    decw %di
    jnz by_lba
by_chs:
    movw $3, %di
chs_try:
    movw $0x7C00, %bx
    movw $0x0201, %ax
    movb 1(%bp), %dh                 /* head */
    movw 2(%bp), %cx                 /* sector and cylinder */
    movb drive, %dl
    int $0x13
    jnc loaded
    call reset
    decw %di
    jnz chs_try
    movw $read_error, %si
    jmp fail

loaded:
    cmpw $0xAA55, 0x7DFE
    movw $no_system, %si
    jne fail
    movw %bp, %si
    movb drive, %dl
    ljmp $0, $0x7C00

reset:
    xorb %ah, %ah
    movb drive, %dl
    int $0x13
    ret

/* Writes the message at SI through the BIOS and waits for ever. */
fail:
    lodsb
    testb %al, %al
    jz halt
    movb $0x0E, %ah
    movw $0x0007, %bx
    int $0x10
    jmp fail
halt:
    hlt
    jmp halt

drive:        .byte 0x80
packet:       .byte 16, 0
              .word 1, 0x7C00, 0
packet_lba:   .long 0, 0
no_partition: .asciz "No active partition on this disk.\r\n"
read_error:   .asciz "Disk read error.\r\n"
no_system:    .asciz "The active partition does not boot.\r\n"

    .org 446
table:
    .fill 64, 1, 0
    .byte 0x55, 0xAA
