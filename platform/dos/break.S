/* The run-time's int 1Bh (Ctrl-Break) and int 23h (Ctrl-C) handler.
 *
 * It runs on whatever DS and stack the interrupted code had, so it only raises a
 * flag through a CS: override and returns. IRET from int 23h tells DOS to go on;
 * the run-time's key wait takes the flag (TakeBreakRequest) and ends the program.
 */
    .code16
    .section .text.viren_break_handler, "ax", @progbits
    .globl viren_break_handler
viren_break_handler:
    movb $1, %cs:viren_break_flag
    iret

    .section .bss.viren_break_flag, "aw", @nobits
    .globl viren_break_flag
viren_break_flag:
    .byte 0

    .section .note.GNU-stack, "", @progbits
