# Standard output for the benchmark through DOS (int 21h AH=40h, handle 1), so its
# figures can be redirected to a file. Real mode; called with calll, returns with retl.
        .code16
        .section .text.BenchWrite,"ax",@progbits
        .globl  BenchWrite
        .type   BenchWrite, @function
# void BenchWrite(const char* text, uint16_t length), arguments on the stack (the
# declaration says regparm(0) whatever the build's convention).
BenchWrite:
        pushl   %ebx
        movw    8(%esp), %dx
        movw    12(%esp), %cx
        movw    $1, %bx
        movb    $0x40, %ah
        int     $0x21
        popl    %ebx
        retl
        .size   BenchWrite, . - BenchWrite

        .section .note.GNU-stack,"",@progbits
