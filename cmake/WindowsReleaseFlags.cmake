# Release builds on Windows are hardened as Windows programs are: a stack protector (libssp,
# which seeds its guard through ADVAPI32), terminal-server aware, and the true minimum system
# in the header: Windows Vista (6.0), whose GetTickCount64 and *Ex locale functions the
# program imports, so that an older system refuses it plainly instead of failing on a
# missing entry point. ASLR (with high-entropy addresses on 64-bit), DEP and the relocation
# section are ld's own defaults. Other configurations keep their flags.
add_compile_options($<$<CONFIG:Release>:-fstack-protector-strong>)
add_link_options($<$<CONFIG:Release>:-fstack-protector-strong>
                 $<$<CONFIG:Release>:LINKER:--tsaware>
                 $<$<CONFIG:Release>:LINKER:--major-os-version,6,--minor-os-version,0>
                 $<$<CONFIG:Release>:LINKER:--major-subsystem-version,6,--minor-subsystem-version,0>)
