=== refused (10 bytes)
xb-sep.prg
