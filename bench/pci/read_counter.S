/* Int 21h hook of the benchmark's DOS image: counts the read calls (AH=3Fh) that
 * reach DOS in bench_dos_reads, then goes on to the vector found at install time
 * (bench_int21_original) with the registers untouched. State in CS, as the tiny
 * model has every variable there.
 */
    .code16
    .section .text.bench_read_counter, "ax", @progbits
    .globl bench_read_counter
bench_read_counter:
    cmpb $0x3F, %ah
    jne 1f
    addl $1, %cs:bench_dos_reads
1:  ljmpw *%cs:bench_int21_original

    .section .note.GNU-stack, "", @progbits
