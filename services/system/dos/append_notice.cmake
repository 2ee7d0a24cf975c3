# Appends the licence's notice (NOTICE, a text) to the DOS stub just linked (FILE), behind the
# image its header names.
file(READ "${NOTICE}" notice)
file(APPEND "${FILE}" "${notice}")
