/* A way back to a test case's start from the failure it provokes: the registers the caller
   keeps and the return address saved by tepimola_test_mark (which returns 0), restored by
   tepimola_test_resume (whose mark then returns 1). */
    .code16
    .text
    .globl tepimola_test_mark
tepimola_test_mark:
    movl 4(%esp), %eax
    movl %ebx, 0(%eax)
    movl %esi, 4(%eax)
    movl %edi, 8(%eax)
    movl %ebp, 12(%eax)
    leal 4(%esp), %ecx
    movl %ecx, 16(%eax)
    movl (%esp), %ecx
    movl %ecx, 20(%eax)
    xorl %eax, %eax
    retl

    .globl tepimola_test_resume
tepimola_test_resume:
    movl 4(%esp), %edx
    movl 0(%edx), %ebx
    movl 4(%edx), %esi
    movl 8(%edx), %edi
    movl 12(%edx), %ebp
    movl 16(%edx), %esp
    movl $1, %eax
    jmpl *20(%edx)
