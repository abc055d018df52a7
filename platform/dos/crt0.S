/* Program entry of every DOS image: DOS jumps here at CS:0100h with CS = DS = ES = SS.
 *
 * Each image assembles it with VIREN_PROGRAM_NAME, its own file name, for the line it
 * writes when its memory block is too small (cmake/viren-dos.cmake).
 */
#include "platform/memory_check.h"

    .code16
    .section .text.crt0, "ax", @progbits
    .globl _start
_start:
    /* DOS loads a .COM program into the largest free block, whatever its size: nothing
       outside the load image is touched before the block is known to hold it all. */
    jmp viren_check_block
viren_block_fits:
    /* Move the stack to just past the static data (the block can then be shrunk to
       PSP + image + stack) with ESP's high half zero, as 32-bit addressing needs. */
    cli
    movl $__stack_top, %esp
    sti
    cld
    /* DOS does not clear memory: zero the static data. */
    movw $__bss_start, %di
    movw $__bss_end, %cx
    subw %di, %cx
    xorb %al, %al
    rep stosb
    calll _Z10RunProgramv         /* RunProgram(), runtime/program.h */
    /* RunProgram never returns; end with 255 should it ever do so. */
    movw $0x4CFF, %ax
    int $0x21

/* The block check runs once, before the static data exist; the static data and the
   bottom of the stack then take its place (platform/dos/com.ld). */
    .section .block_check, "ax", @progbits
viren_check_block:
    movw %cs, %dx
    movw 2, %ax                   /* PSP:2, the segment just past the block */
    subw %dx, %ax
    cmpw $__resident_paragraphs, %ax
    jb 1f
    jmp viren_block_fits
    /* Too small: one line through DOS, then the end, with no vector, port or byte
       outside the image changed. Its stack is the PSP's FCB and command-tail area
       (5Ch to FFh), the program's own and of no more use. */
1:  movw $0x100, %sp
    movw $__resident_bytes, %ax
    movw $viren_need_end, %di
    movw $10, %cx
2:  xorw %dx, %dx                 /* the need in decimal, last digit first */
    divw %cx
    addb $'0', %dl
    decw %di
    movb %dl, (%di)
    testw %ax, %ax
    jnz 2b
    movw $viren_before_need, %dx  /* int 21h AH=09h writes up to a '$' */
    movb $0x09, %ah
    int $0x21
    movw %di, %dx
    movb $0x09, %ah
    int $0x21
    movw $(0x4C00 + VIREN_NO_MEMORY_EXIT_CODE), %ax
    int $0x21
viren_before_need:
    .ascii VIREN_NO_MEMORY_TEXT_BEFORE_NAME, VIREN_PROGRAM_NAME, VIREN_NO_MEMORY_TEXT_BEFORE_NEED, "$"
    .ascii "00000"                /* room for 65520, the most a .COM program can need */
viren_need_end:
    .ascii VIREN_NO_MEMORY_TEXT_AFTER_NEED, "\r\n$"

    .section .note.GNU-stack, "", @progbits
