=== refused (12 bytes)
tib-goto.prg
