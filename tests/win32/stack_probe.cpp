#include "stack_probe.h"

// cdecl travik_probe_call(body, context, outcome), under its Windows (_name) and ELF (name) symbol.
// ESP is kept in memory rather than in a register, so it survives even a body that fails to restore
// the callee-saved registers; after the check the original ESP is put back so the program can
// report and carry on.
asm(R"(
    .bss
    .p2align 2
travik_probe_saved_esp:
    .space 4
    .text
    .globl _travik_probe_call
    .globl travik_probe_call
_travik_probe_call:
travik_probe_call:
    pushl %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl 20(%esp), %eax
    movl 24(%esp), %edx
    movl %esp, travik_probe_saved_esp
    movl $0x0B0B0B0B, %ebx
    movl $0x05050505, %esi
    movl $0x0D0D0D0D, %edi
    movl $0x0E0E0E0E, %ebp
    pushl %edx
    call *%eax
    addl $4, %esp
    movl %esp, %eax
    subl travik_probe_saved_esp, %eax
    xorl %ecx, %ecx
    cmpl $0x0B0B0B0B, %ebx
    je 1f
    orl $1, %ecx
1:  cmpl $0x05050505, %esi
    je 2f
    orl $2, %ecx
2:  cmpl $0x0D0D0D0D, %edi
    je 3f
    orl $4, %ecx
3:  cmpl $0x0E0E0E0E, %ebp
    je 4f
    orl $8, %ecx
4:  movl travik_probe_saved_esp, %esp
    movl 28(%esp), %edx
    movl %eax, (%edx)
    movl %ecx, 4(%edx)
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret
)");
