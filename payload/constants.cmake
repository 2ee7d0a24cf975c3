# Byte count of the file that payload.txt carries; a run that writes any other count says Bad.
set(TEPIMOLA_DEFAULT_EXPECTED_LENGTH 9836)
# Checksum of payload.txt (its symbol values summed, modulo 256); the run checks it at the end.
set(TEPIMOLA_DEFAULT_EXPECTED_CHECKSUM 214)
