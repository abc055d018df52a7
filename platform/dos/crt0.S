/* Program entry of every DOS image: DOS jumps here at CS:0100h with CS = DS = ES = SS. */
    .code16
    .section .text.crt0, "ax", @progbits
    .globl _start
_start:
    /* Move the stack to just past the image (the block can then be shrunk to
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

    .section .note.GNU-stack, "", @progbits
