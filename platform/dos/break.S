/* The run-time's int 1Bh (Ctrl-Break) and int 23h (Ctrl-C) handler.
 *
 * It runs on whatever DS and stack the interrupted code had, so it only raises a
 * flag through a CS: override and returns. IRET from int 23h tells DOS to go on;
 * the run-time's key wait takes the flag (TakeBreakRequest) and ends the program.
 *
 * It also clears the BIOS's Ctrl-Break flag (bit 7 of 0040:0071h), which the BIOS's
 * int 09h sets before it calls int 1Bh and which nothing else clears: the break is
 * this program's from here on. Left set, a DOS that reads it (FreeDOS with BREAK ON,
 * at every int 21h call) sees the same break again on the way out, once int 23h is
 * the parent's again, and ends the program as "ended by Ctrl-C" with code 0.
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

    .section .bss.viren_break_flag, "aw", @nobits
    .globl viren_break_flag
viren_break_flag:
    .byte 0

    .section .note.GNU-stack, "", @progbits
