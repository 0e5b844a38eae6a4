/* Memory map of the TM4C123GH6PM: 256 KiB flash at 0, 32 KiB SRAM at 0x20000000.
 * The 512-byte main stack sits at the bottom of SRAM, so an overflow runs off the
 * start of SRAM into unmapped space and faults instead of silently corrupting data. */
MEMORY
{
  FLASH (rx)  : ORIGIN = 0x00000000, LENGTH = 256K
  SRAM  (rwx) : ORIGIN = 0x20000000, LENGTH = 32K
}

STACK_SIZE = 512;
ENTRY(ResetISR)

SECTIONS
{
  .isr_vector 0x00000000 :
  {
    KEEP(*(.isr_vector))
  } > FLASH

  .text :
  {
    *(.text .text.*)
    *(.rodata .rodata.*)
    . = ALIGN(4);
  } > FLASH

  .ARM.exidx :
  {
    *(.ARM.exidx* .gnu.linkonce.armexidx.*)
  } > FLASH

  /* The firmware runs no static constructors: the reset path never calls them. */
  .init_array (NOLOAD) : { __init_array_start = .; *(.init_array*) __init_array_end = .; } > FLASH
  ASSERT(__init_array_end == __init_array_start, "firmware must not need static constructors")

  .stack (NOLOAD) :
  {
    __stack_base = .;
    . = . + STACK_SIZE;
    __stack_top = .;
  } > SRAM

  .data :
  {
    . = ALIGN(4);
    __data_start = .;
    *(.data .data.*)
    . = ALIGN(4);
    __data_end = .;
  } > SRAM AT > FLASH
  __data_load = LOADADDR(.data);

  .bss (NOLOAD) :
  {
    . = ALIGN(4);
    __bss_start = .;
    *(.bss .bss.* COMMON)
    . = ALIGN(4);
    __bss_end = .;
  } > SRAM

  /DISCARD/ : { *(.ARM.attributes.discard) }
}
