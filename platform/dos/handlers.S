/* The run-time's interrupt handlers, and their installation.
 *
 * int 1Bh (Ctrl-Break) and int 23h (Ctrl-C): the handler runs on whatever DS and
 * stack the interrupted code had, so it only raises a flag through a CS: override and
 * returns. IRET from int 23h tells DOS to go on; the run-time's key wait takes the
 * flag (TakeBreakRequest) and ends the program.
 *
 * It also clears the BIOS's Ctrl-Break flag (bit 7 of 0040:0071h), which the BIOS's
 * int 09h sets before it calls int 1Bh and which nothing else clears: the break is
 * this program's from here on. Left set, a DOS that reads it (FreeDOS with BREAK ON,
 * at every int 21h call) sees the same break again on the way out, once int 23h is
 * the parent's again, and ends the program as "ended by Ctrl-C" with code 0.
 *
 * int 24h (critical error): DOS calls it when a device fails under a DOS call (a
 * disk sector that cannot be read) and acts on its answer in AL. It raises a flag
 * (again through CS:) and answers Fail (3): the DOS call then mostly returns the
 * error with carry set, and the program reports it as a run-time error through its
 * exit chain. Not always: FreeDOS returns a read whose sector it took through its
 * sector buffer with carry clear and fewer bytes, as if the file had ended, so the
 * file calls look at the flag as well (dos.cpp). DOS's own handler would ask the
 * user over the screen; Abort would end the program without its exit chain, Ignore
 * hand it garbage as data.
 *
 * Installing and removing them is assembly for size: the launcher stays resident
 * under every child, and this is part of every image.
 */
    .code16
    .section .text.viren_break_handler, "ax", @progbits
    .globl viren_break_handler
viren_break_handler:
    movb $1, %cs:viren_break_flag
    pushw %ds
    pushw $0x40
    popw %ds
    andb $0x7F, 0x71
    popw %ds
    iret

    .section .text.viren_critical_error_handler, "ax", @progbits
viren_critical_error_handler:
    movb $1, %cs:viren_critical_error_flag
    movb $3, %al
    iret

/* Each entry: the vector, its handler's offset in this segment, and the vector as
   viren_install_handlers found it (offset, segment). */
    .section .data.viren_handlers, "aw", @progbits
viren_handlers:
    .byte 0x1B
    .word viren_break_handler, 0, 0
    .byte 0x23
    .word viren_break_handler, 0, 0
    .byte 0x24
    .word viren_critical_error_handler, 0, 0
viren_handlers_end:

/* void viren_install_handlers(void), cdecl: keeps each vector, then points it at the
   handler (int 21h AH=35h, AH=25h with DS = CS). */
    .section .text.viren_install_handlers, "ax", @progbits
    .globl viren_install_handlers
viren_install_handlers:
    pushl %ebx
    pushl %esi
    movw $viren_handlers, %si
1:  movb (%si), %al
    movb $0x35, %ah
    int $0x21
    movw %bx, 3(%si)
    movw %es, 5(%si)
    pushw %ds
    popw %es
    movw 1(%si), %dx
    movb (%si), %al
    movb $0x25, %ah
    int $0x21
    addw $7, %si
    cmpw $viren_handlers_end, %si
    jb 1b
    popl %esi
    popl %ebx
    retl

/* void viren_remove_handlers(void), cdecl: puts back the vectors that
   viren_install_handlers found. */
    .section .text.viren_remove_handlers, "ax", @progbits
    .globl viren_remove_handlers
viren_remove_handlers:
    pushl %esi
    movw $viren_handlers, %si
1:  movb (%si), %al
    movb $0x25, %ah
    pushw %ds
    ldsw 3(%si), %dx
    int $0x21
    popw %ds
    addw $7, %si
    cmpw $viren_handlers_end, %si
    jb 1b
    popl %esi
    retl

    .section .bss.viren_break_flag, "aw", @nobits
    .globl viren_break_flag
viren_break_flag:
    .byte 0

    .section .bss.viren_critical_error_flag, "aw", @nobits
    .globl viren_critical_error_flag
viren_critical_error_flag:
    .byte 0

    .section .note.GNU-stack, "", @progbits
