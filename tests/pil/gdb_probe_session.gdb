# What an operator does with a probe on the board, against the real image in the emulator (run
# by gdb_probe_test after `target remote`): watch the tick write Frequency, look at the exception
# frame from the system registers, reset, reload the image and start it again.
set pagination off
set confirm off
info mem
set var Set_Frequency = 2000
watch Frequency
continue
print Frequency
delete
# A peripheral register: QEI1's latched speed, which the tick reads.
rwatch *(unsigned *)0x4002D01C
continue
bt 1
delete
break *SysTickIntHandler
continue
print $msp == $sp
print/x $lr
print/x (*(unsigned *)($msp + 28) >> 24) & 1
printf "stacked return address 0x%x\n", *(unsigned *)($msp + 24)
print $psp
print $primask
print $control
set $s3 = 1.25
print $s3
print $fpscr
delete
monitor reset halt
# gdb keeps the registers it read before the monitor command; a probe's user refreshes them so.
maintenance flush register-cache
print/x $pc
break *SysTickIntHandler
continue
print Set_Frequency
print/x $msp
delete
monitor bogus
load
monitor reset halt
break SysTickIntHandler
continue
print Set_Frequency
delete
detach
