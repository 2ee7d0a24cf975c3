/* The program's entry and its interrupt handlers, in real mode. Everything up to the call of
   the checks runs on an 8086 too: a DOS of major version 1 (which answers the version call
   with 0, or with 1 where it is emulated) ends the program at once, saying nothing; a DOS
   before 2.10 and a processor older than the 386 are told so. Neither refusal ends with
   status 0, which is kept for " :) Ok!": both end with 2, the machine cannot run the program. */
    .code16
    .section .seal,"a"
    .word 0
/* The image's last word: the sum leaves it in AX, so a way out that a changed byte breaks
   still finds the exit call with status 5 there. */
    .section .seal_end,"a"
    .word 0x4C05
    .section .start,"ax"
    .globl _start
_start:
/* The seal: the packer's stub is sealed by the build (the word below, the first of its image,
   before the entry) so that its image sums to 0 in words, and these first instructions add
   them up before any other code runs. A changed byte anywhere in the image ends the run here
   with error 5's line and status 5, before the changed code could run. (A .COM has no seal
   and sums nothing.) 8086 code, no call of DOS on the way. */
    /* The FLAGS as DOS gave them, put back after the processor test: interrupts stay as found. */
    pushf
    cld
    movw $tepimola_sealed_words, %cx
    jcxz 3f
    movw $0x100, %si
    xorw %dx, %dx
2:
    lodsw
    addw %ax, %dx
    loop 2b
    testw %dx, %dx
    jz 3f
    /* The damaged stub's end, right behind the sum, so that no far jump leads to it. No one
       changed byte of it can end the run with status 0: the interrupt number is written in
       from two copies, or from the code where they differ (int 20h would end with 0; until
       then each call is an int 3, which returns at once), and each function number is or-ed
       with itself, which no change turns into 0 (terminate), 31h (stay resident) or 4Ch with
       status 0. Where even that fails, it waits. */
damaged:
    movb dos_number, %bl
    cmpb dos_number_copy, %bl
    je 4f
    /* One of the copies changed: then the code is whole, and its own 21h is right. */
    movb $0x21, %bl
4:
    movb %bl, 6f + 1
    movb %bl, 7f + 1
    movb %bl, 8f + 1
    movw $damaged_text, %dx
    movb $0x09, %ah
    orb $0x09, %ah
6:
    .byte 0xCD, 0x03
    movw $0x4C05, %ax
    orw $0x4C05, %ax
7:
    .byte 0xCD, 0x03
    movw $0x4C05, %ax
    orw $0x4C05, %ax
8:
    .byte 0xCD, 0x03
9:
    jmp 9b
3:
    movw $0x3000, %ax
    int $0x21
    cmpb $2, %al
    jb dos1
    ja 1f
    cmpb $10, %ah
    jb olddos
1:
    /* FLAGS bits 12 to 15: always set on an 8086, always clear in real mode on a 286. */
    pushf
    popw %ax
    andw $0x0FFF, %ax
    pushw %ax
    popf
    pushf
    popw %ax
    andw $0xF000, %ax
    cmpw $0xF000, %ax
    je no386
    orw $0xF000, %ax
    pushw %ax
    popf
    pushf
    popw %ax
    testw $0xF000, %ax
    jz no386
    popf
    cld

    /* A 386: the C++ code may run. The checks before the program's own code use the stack DOS
       gave, since the memory for the program's own one is not known to be there yet. */
    movzwl %sp, %esp
    calll tepimola_dos_checks
    testl %eax, %eax
    jns end
    /* What is zero at start, then the program's own stack at the top of its data. */
    movw $tepimola_bss_begin, %di
    movw $tepimola_bss_end, %cx
    subw %di, %cx
    xorw %ax, %ax
    rep stosb
    movl $tepimola_stack_top, %esp
    movw $tepimola_init_begin, %si
2:
    cmpw $tepimola_init_end, %si
    jae 3f
    pushw %si
    calll *(%si)
    popw %si
    addw $4, %si
    jmp 2b
3:
    calll tepimola_dos_main
end:
    movb $0x4C, %ah
    int $0x21

no386:
    popf
    movw $no386_text, %dx
    jmp refuse
olddos:
    movw $olddos_text, %dx
refuse:
    movb $0x09, %ah
    int $0x21
    movw $0x4C02, %ax
    int $0x21
/* DOS 1 knows no 4Ch and returns from it; a later DOS that came here ends with status 2. */
dos1:
    movw $0x4C02, %ax
    int $0x21
    int $0x20

dos_number:
    .byte 0x21
dos_number_copy:
    .byte 0x21
damaged_text:
    .ascii "\r\nUnzul\204ssiger Funktionsaufruf in Modul TEPIMOLA an Adresse 1A2F:004B\r\n$"

no386_text:
    .ascii "\r\n80386 oder h\224herer Prozessor erforderlich\r\n$"
olddos_text:
    .ascii "\r\nDOS 2.10 oder h\224here Version erforderlich\r\n$"

/* Ctrl-Break and Ctrl-C: ignored, DOS goes on with the call it was in. */
    .globl tepimola_break_handler
tepimola_break_handler:
    iret

/* A device error: recorded for the file layer and never put to the user. DOS 3.10 and later
   fail the call; before them there is no such answer, so the handler leaves DOS's frame and
   returns to the program's call itself, refused with code 83 (a failed device error). */
    .globl tepimola_critical_error_handler
tepimola_critical_error_handler:
    movw %di, %cs:tepimola_device_error
    andw $0x00FF, %cs:tepimola_device_error
    cmpb $0, %cs:tepimola_device_error_fails
    je 4f
    movb $3, %al
    iret
4:
    addw $6, %sp
    popw %ax
    popw %bx
    popw %cx
    popw %dx
    popw %si
    popw %di
    popw %bp
    popw %ds
    popw %es
    movw $83, %ax
    pushw %bp
    movw %sp, %bp
    orw $1, 6(%bp)
    popw %bp
    iret

    .section .data.tepimola_device_error,"aw"
    .globl tepimola_device_error
    .globl tepimola_device_error_fails
tepimola_device_error:
    .word 0xFFFF
tepimola_device_error_fails:
    .byte 1
    .byte 0
