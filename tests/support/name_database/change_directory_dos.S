# The probe's change of the current directory: int 21h AH=3Bh with DS:DX the ASCIIZ
# path. Real mode; called with calll, returns with retl; the argument on the stack.
        .code16
        .section .text.ProbeChangeDirectory,"ax",@progbits
        .globl  ProbeChangeDirectory
        .type   ProbeChangeDirectory, @function
# bool ProbeChangeDirectory(const char* path): 1 when DOS changed it, 0 on carry.
ProbeChangeDirectory:
        movw    4(%esp), %dx
        movb    $0x3B, %ah
        int     $0x21
        setnc   %al
        movzbl  %al, %eax
        retl
        .size   ProbeChangeDirectory, . - ProbeChangeDirectory

        .section .note.GNU-stack,"",@progbits
