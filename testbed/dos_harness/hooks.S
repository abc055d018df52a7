/* Interrupt hooks of the DOS test harness: int 10h, 16h, 1Ah and the EXEC of
 * int 21h into C++.
 *
 * A hook runs on the stack and DS of whatever code raised the interrupt (usually
 * the child the harness runs). The entry saves every register on that stack, copies
 * the 48-byte frame (GS FS ES DS, PUSHAD, vector, IP CS FLAGS) onto the harness's own
 * hook stack, switches to CS = DS = ES = SS with ESP's high half zero and calls
 *     uint32_t viren_hook_dispatch(HookFrame* frame)     (cdecl)
 * which may change any saved register and FLAGS. It returns 0 to return to the
 * caller with the changed frame, or a far address (segment:offset) to pass the
 * interrupt on to with the changed registers. A hook raised while one is running
 * (a handler calling the BIOS) stays on the hook stack below the running one.
 * Interrupts stay disabled inside a hook, as INT left them.
 */
    .code16
    .set FRAME_BYTES, 48
    .set FRAME_WORDS, 24
    .set CALLER_ESP, 48
    .set CALLER_SS, 52
    .set SLOT_BYTES, 56

    .macro HOOK vector
    .section .text.viren_hook_\vector, "ax", @progbits
    .globl viren_hook_\vector
viren_hook_\vector:
    pushw $0x\vector
    jmp viren_hook_common
    .endm

    HOOK 10
    HOOK 16
    HOOK 1a
    HOOK 21     /* AX=4B00h only: read_fault.S's int 21h entry sends it here */

/* Where an EXEC the int 21h hook saw returns to, when the child has ended or could
 * not be started: an interrupt frame with DOS's flags and a place for the caller's
 * return address (the handler of vector 100h puts it there), as if INT had been
 * raised at the caller's return address. */
    .section .text.viren_exec_return, "ax", @progbits
    .globl viren_exec_return
viren_exec_return:
    pushfw
    cli
    pushw $0
    pushw $0
    pushw $0x100
    jmp viren_hook_common

    .section .text.viren_hook_common, "ax", @progbits
viren_hook_common:
    pushal
    pushw %ds
    pushw %es
    pushw %fs
    pushw %gs
    cld
    movl %esp, %ebx             /* caller's ESP, high half and all */
    movw %ss, %ax
    movw %ax, %ds
    movzwl %sp, %esi            /* DS:SI = frame on the caller's stack */
    movw %cs, %ax
    movw %ax, %es
    cmpw $0, %cs:viren_hook_depth
    jne 1f
    movl $viren_hook_stack_top, %edi
    jmp 2f
1:  movzwl %sp, %edi            /* nested: already on the hook stack */
2:  subl $SLOT_BYTES, %edi
    movl %edi, %ebp
    movw $FRAME_WORDS, %cx
    rep movsw
    movl %ebx, %es:CALLER_ESP(%ebp)
    movw %ds, %es:CALLER_SS(%ebp)
    movw %cs, %ax
    movw %ax, %ss               /* no interrupt between these two */
    movl %ebp, %esp
    movw %ax, %ds
    incw viren_hook_depth
    pushl %ebp
    calll viren_hook_dispatch
    addl $4, %esp
    cli
    movl %eax, viren_hook_chain
    decw viren_hook_depth
    /* Frame back onto the caller's stack, then the caller's stack back. */
    movl %esp, %esi
    movw CALLER_SS(%esp), %es
    movw CALLER_ESP(%esp), %di
    movw $FRAME_WORDS, %cx
    rep movsw
    lssl CALLER_ESP(%esp), %esp
    popw %gs
    popw %fs
    popw %es
    popw %ds
    popal
    addw $2, %sp                /* the vector number */
    cmpl $0, %cs:viren_hook_chain
    je 3f
    ljmpw *%cs:viren_hook_chain
3:  iret

    .section .bss.viren_hook_state, "aw", @nobits
    .balign 4
    .globl viren_hook_depth
viren_hook_depth:
    .word 0
    .word 0
viren_hook_chain:
    .long 0
    .balign 16
viren_hook_stack:
    .space 4096
    .globl viren_hook_stack_top
viren_hook_stack_top:

/* void viren_invoke_int1b(void): Ctrl-Break as the keyboard BIOS's int 09h does it:
 * bit 7 of the BIOS's break flag (0040:0071h) set, then int 1Bh. Nothing but a
 * handler or DOS clears the flag; a DOS may read it at its next call (FreeDOS does). */
    .section .text.viren_invoke_int1b, "ax", @progbits
    .globl viren_invoke_int1b
viren_invoke_int1b:
    pushal
    pushw %ds
    pushw %es
    pushw %fs
    pushw %gs
    movw $0x40, %ax
    movw %ax, %ds
    orb $0x80, 0x71
    int $0x1b
    movzwl %sp, %esp
    popw %gs
    popw %fs
    popw %es
    popw %ds
    popal
    cld
    retl

/* Where EndProgramOnReturn sends a hook's return: ends the program that raised the
 * hooked interrupt, on its own stack, with exit code FFh. */
    .section .text.viren_end_program, "ax", @progbits
    .globl viren_end_program
viren_end_program:
    movw $0x4CFF, %ax
    int $0x21

    .section .note.GNU-stack, "", @progbits
