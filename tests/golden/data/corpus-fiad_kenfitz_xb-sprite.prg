=== refused (13 bytes)
xb-sprite.prg
