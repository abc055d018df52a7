/* Int 21h hook of the DOS test harness: every EXEC, the child's return code, and
 * read faults on named files.
 *
 * An EXEC (AX=4B00h) goes on to hooks.S's entry of vector 21h and the C++ handler,
 * which notes the child and has DOS return to viren_exec_return when it has ended.
 * A return-code call (AH=4Dh) is answered from viren_return_code once after each
 * child the harness has asked DOS about itself: so the program's own first call
 * gets what DOS would have given it, whether or not DOS clears the code on reading.
 *
 * The table viren_read_faults (hooks.h) names up to four files. An open
 * (AH=3Dh) whose ASCIIZ name at DS:DX equals an entry's path, ASCII letters in
 * either case, is done by DOS and its handle remembered with no bytes delivered.
 * A read (AH=3Fh) of a remembered handle is done by DOS; when the bytes delivered
 * so far plus the bytes it got would pass the entry's offset, the file position is
 * put back (AX=4201h) and the read fails as a whole: carry set, AX = the entry's
 * error. A close (AH=3Eh) forgets the handle; a program end (AH=00h, 31h, 4Ch)
 * forgets every handle, since DOS closes the ending program's files unseen.
 *
 * The hook only looks at registers and the caller's name, keeps its state in CS,
 * and calls DOS as a handler of its own would (pushf, lcall): it runs before DOS
 * is entered, so DOS's re-entrancy rules hold. Everything else goes on to the
 * vector found at install time with the registers untouched.
 */
    .code16
    .set ENTRY_OFFSET, 64
    .set ENTRY_DELIVERED, 68
    .set ENTRY_ERROR, 72
    .set ENTRY_HANDLE, 74
    .set ENTRY_BYTES, 76
    .set NO_HANDLE, 0xFFFF

    .section .text.viren_int21_hook, "ax", @progbits
    .globl viren_int21_hook
viren_int21_hook:
    cmpw $0x4B00, %ax
    je viren_hook_21
    cmpb $0x4D, %ah
    je .Lreturn_code
    cmpw $0, %cs:viren_read_fault_count
    je .Lchain
    cmpb $0x3F, %ah
    je .Lread
    cmpb $0x3D, %ah
    je .Lopen
    cmpb $0x3E, %ah
    je .Lclose
    cmpb $0x4C, %ah
    je .Lforget_all
    cmpb $0x00, %ah
    je .Lforget_all
    cmpb $0x31, %ah
    je .Lforget_all
.Lchain:
    ljmpw *%cs:viren_int21_original

.Lreturn_code:
    cmpw $0, %cs:viren_return_code_pending
    je .Lchain
    movw $0, %cs:viren_return_code_pending
    movw %cs:viren_return_code, %ax
    clc
    jmp .Lreturn

.Lopen:
    pushw %si
    pushw %di
    pushw %cx
    movw $viren_read_faults, %di
    movw %cs:viren_read_fault_count, %cx
1:  callw .Lsame_name
    je 2f
    addw $ENTRY_BYTES, %di
    loop 1b
    popw %cx
    popw %di
    popw %si
    jmp .Lchain
2:  movw %di, %si               /* SI = the entry until the return */
    popw %cx
    popw %di
    pushfw
    lcallw *%cs:viren_int21_original
    jc 3f                       /* a failed open remembers nothing */
    movw %ax, %cs:ENTRY_HANDLE(%si)
    movl $0, %cs:ENTRY_DELIVERED(%si)
3:  popw %si
    jmp .Lreturn

.Lread:
    pushw %si
    callw .Lentry_of_handle
    jne 4f
    pushfw
    lcallw *%cs:viren_int21_original
    jc 2f                       /* DOS's own error goes back as it is */
    pushl %ecx
    movzwl %ax, %ecx
    addl %cs:ENTRY_DELIVERED(%si), %ecx
    jc 3f
    cmpl %cs:ENTRY_OFFSET(%si), %ecx
    ja 3f
    movl %ecx, %cs:ENTRY_DELIVERED(%si)
    popl %ecx
    clc
2:  popw %si
    jmp .Lreturn
3:  popl %ecx                   /* past the offset: AX > 0 bytes to take back */
    pushw %cx
    pushw %dx
    movw %ax, %dx
    negw %dx
    movw $0xFFFF, %cx           /* CX:DX = -AX */
    movw $0x4201, %ax
    pushfw
    lcallw *%cs:viren_int21_original
    popw %dx
    popw %cx
    movw %cs:ENTRY_ERROR(%si), %ax
    stc
    jmp 2b
4:  popw %si
    jmp .Lchain

.Lclose:
    pushw %si
    callw .Lentry_of_handle
    jne 1f
    movw $NO_HANDLE, %cs:ENTRY_HANDLE(%si)
1:  popw %si
    jmp .Lchain

.Lforget_all:
    pushw %si
    pushw %cx
    movw $viren_read_faults, %si
    movw %cs:viren_read_fault_count, %cx
1:  movw $NO_HANDLE, %cs:ENTRY_HANDLE(%si)
    addw $ENTRY_BYTES, %si
    loop 1b
    popw %cx
    popw %si
    jmp .Lchain

/* Back to the caller with the carry as it is now; the caller's other flags stay. */
.Lreturn:
    pushw %bp
    movw %sp, %bp               /* BP+2 IP, +4 CS, +6 FLAGS */
    jc 1f
    andw $0xFFFE, 6(%bp)
    popw %bp
    iret
1:  orw $0x0001, 6(%bp)
    popw %bp
    iret

/* ZF set when the ASCIIZ name at DS:DX is the path at CS:DI (kept upper case). */
.Lsame_name:
    pushw %ax
    pushw %si
    pushw %di
    movw %dx, %si
1:  movb (%si), %al
    cmpb $'a', %al
    jb 2f
    cmpb $'z', %al
    ja 2f
    subb $0x20, %al
2:  cmpb %cs:(%di), %al
    jne 3f
    incw %si
    incw %di
    testb %al, %al
    jnz 1b
3:  popw %di
    popw %si
    popw %ax
    retw

/* SI = the entry that remembers handle BX; ZF set when there is one. */
.Lentry_of_handle:
    pushw %cx
    movw $viren_read_faults, %si
    movw %cs:viren_read_fault_count, %cx
1:  cmpw %cs:ENTRY_HANDLE(%si), %bx
    je 2f
    addw $ENTRY_BYTES, %si
    loop 1b
    orw $1, %cx                 /* not found: ZF clear */
2:  popw %cx
    retw

    .section .bss.viren_int21_original, "aw", @nobits
    .balign 4
    .globl viren_int21_original
viren_int21_original:
    .long 0
    .globl viren_return_code
viren_return_code:
    .word 0
    .globl viren_return_code_pending
viren_return_code_pending:
    .word 0

    .section .note.GNU-stack, "", @progbits
