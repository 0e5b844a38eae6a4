# An operator's session with the emulated core, run by gdb_batch_test after `target remote`:
# read and write variables, stop at the tick handler, run on, get interrupted, leave.
set pagination off
set confirm off
print theta
set var Set_Position = 2000
print Set_Position
print mode_flags[1][2]
break systick_handler
continue
print tick_count
print/x $pc
stepi
print/x $pc
delete
# The test interrupts this continue (Ctrl-C) once the bench is running again.
continue
print tick_count > 0
detach
