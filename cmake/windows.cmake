# The Windows build: the programs under their DOS names, FAXPOST.EXE and
# QHOUR.EXE, the names that the host BBS's batch files call.
set_target_properties(faxpost PROPERTIES OUTPUT_NAME FAXPOST SUFFIX .EXE)
set_target_properties(qhour PROPERTIES OUTPUT_NAME QHOUR SUFFIX .EXE)
