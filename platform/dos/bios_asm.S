/* BIOS calls with the whole 32-bit register block in and out.
 *
 * Contract with bios.cpp: void viren_bios_call(platform::Registers* regs,
 * void (*service)()), cdecl (arguments at 4(%esp) and 8(%esp) after a calll, return
 * with retl). `service` is one of the viren_bios_intNN stubs below: a bare `int`
 * and a near `retw`, so the register loading and storing exists once for every
 * vector. The block's layout is eax, ebx, ecx, edx, esi, edi at offsets 0 to 20,
 * then the carry byte at 24 and the zero-flag byte at 25; bios.cpp static_asserts
 * it. EBX, ESI, EDI, EBP, DS and ES are preserved for the compiler; the direction
 * flag is clear on return.
 */
#include "platform/dos/compiler_registers.inc"

    .code16
    .section .text.viren_bios_call, "ax", @progbits
    .globl viren_bios_call
viren_bios_call:
    SAVE_COMPILER_REGISTERS
    movl 24(%esp), %ebp         /* regs */
    pushl %ebp
    movl 0(%ebp), %eax
    movl 4(%ebp), %ebx
    movl 8(%ebp), %ecx
    movl 12(%ebp), %edx
    movl 16(%ebp), %esi
    movl 20(%ebp), %edi
    callw *32(%esp)             /* service: the int itself */
    pushfl
    movzwl %sp, %esp            /* a BIOS may leave ESP's high half dirty */
    movl 4(%esp), %ebp          /* regs again */
    movl %eax, 0(%ebp)
    movl %ebx, 4(%ebp)
    movl %ecx, 8(%ebp)
    movl %edx, 12(%ebp)
    movl %esi, 16(%ebp)
    movl %edi, 20(%ebp)
    popl %eax                   /* flags: carry is bit 0, zero bit 6 */
    movb %al, %ah
    andb $1, %al
    movb %al, 24(%ebp)
    shrb $6, %ah
    andb $1, %ah
    movb %ah, 25(%ebp)
    popl %ebp
    RESTORE_COMPILER_REGISTERS
    cld
    retl

    .macro BIOS_SERVICE vector
    .section .text.viren_bios_int\vector, "ax", @progbits
    .globl viren_bios_int\vector
viren_bios_int\vector:
    int $0x\vector
    retw
    .endm

    BIOS_SERVICE 10
    BIOS_SERVICE 16
    BIOS_SERVICE 1a

/* void viren_bios_load_font(const uint8_t* glyphs, uint16_t count, uint16_t first,
 * uint8_t height), cdecl, each argument in a 4-byte slot from 4(%esp): int 10h
 * AX=1110h with ES:BP = DS:glyphs, CX = count, DX = first, BL = 0 (block 0),
 * BH = height. The table is in the program's own segment (tiny model: ES = DS).
 * BIOSes of that age may change any register but the segments and SP. */
    .section .text.viren_bios_load_font, "ax", @progbits
    .globl viren_bios_load_font
viren_bios_load_font:
    SAVE_COMPILER_REGISTERS
    movzwl %sp, %esp
    movw 24(%esp), %bp          /* glyphs */
    movw 28(%esp), %cx          /* count */
    movw 32(%esp), %dx          /* first */
    movb 36(%esp), %bh          /* height */
    xorb %bl, %bl
    pushw %ds
    popw %es
    movw $0x1110, %ax
    int $0x10
    movzwl %sp, %esp
    RESTORE_COMPILER_REGISTERS
    cld
    retl

    .section .note.GNU-stack, "", @progbits
