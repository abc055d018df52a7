/* DOS EXEC (int 21h AX=4B00h).
 *
 * uint16_t viren_dos_exec(const char* program, const void* parameterBlock), cdecl:
 * returns 0 or the DOS error code. DOS gives back SS:SP, DS, ES and the low halves
 * of AX/BX/DX only; CX, SI, DI, BP, every high half (ESP's too) and FS/GS come back
 * with the child's values. So everything the compiler relies on is saved here, and
 * ESP's high half is cleared before the stack is used with 32-bit addressing.
 */
#include "platform/dos/compiler_registers.inc"

    .code16
    .section .text.viren_dos_exec, "ax", @progbits
    .globl viren_dos_exec
viren_dos_exec:
    SAVE_COMPILER_REGISTERS
    pushw %fs
    pushw %gs
    movl 28(%esp), %edx         /* program */
    movl 32(%esp), %ebx         /* parameter block, ES = DS = CS */
    movw $0x4B00, %ax
    int $0x21
    cli
    movzwl %sp, %esp
    sti
    cld
    jc 1f
    xorw %ax, %ax
1:  movzwl %ax, %eax
    popw %gs
    popw %fs
    RESTORE_COMPILER_REGISTERS
    retl

    .section .note.GNU-stack, "", @progbits
