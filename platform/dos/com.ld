/* Linker script for flat .COM images: one 64 KiB segment, code at 100h after the PSP. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

/* The PSP fields the platform reads, as addresses in the program's segment. */
__psp_command_tail = 0x80;

SECTIONS
{
  . = 0x100;
  .text : {
    KEEP(*(.text.crt0))
    *(.text .text.*)
  }
  .rodata : { *(.rodata .rodata.*) }
  .data : { *(.data .data.*) }
  /* Static constructors would run nowhere: the build refuses them below. */
  .init_array : { *(.init_array .init_array.* .ctors .ctors.*) }
  /* The block check of crt0 runs once, before anything past the image is touched: the
     static data then take its place, and the stack's bottom may hold the rest of it. */
  . = ALIGN(4);
  OVERLAY : NOCROSSREFS {
    .block_check { KEEP(*(.block_check)) }
    .bss {
      __bss_start = .;
      /* Widest alignment first, so that small variables fill no gaps between large ones. */
      *(SORT_BY_ALIGNMENT(.bss) SORT_BY_ALIGNMENT(.bss.*) COMMON)
      . = ALIGN(16);
      __bss_end = .;
    }
  }
  __image_end = ADDR(.block_check) + SIZEOF(.block_check);
  . = __bss_end;

  /* The stack sits just past the static data, so the program can shrink its block to
     PSP + image + static data + stack: what crt0 checks the block DOS gave it against. */
  __stack_bottom = .;
  . = . + __stack_size;
  __stack_top = .;
  __resident_paragraphs = (__stack_top + 15) / 16;
  __resident_bytes = __resident_paragraphs * 16;

  /DISCARD/ : {
    *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) *(.fini_array .fini_array.*)
    *(.dtors .dtors.*) *(.gnu.*)
  }
}

ASSERT(SIZEOF(.init_array) == 0, "static constructors are not allowed in a DOS image")
/* SP must stay inside the segment: ESP is used for addressing, so no wrap at 10000h. */
ASSERT(__image_end <= __stack_top, "the block check no longer fits under the top of the stack")
ASSERT(__stack_top <= 0xFFF0, "image + static data + stack no longer fit the 64 KiB segment")
