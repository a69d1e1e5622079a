# The movie of the C host tests/host_runs.c stops its scripts after 1 s (its ScriptLimits tag), so that the
# host's checks of the bound run quickly. Read by movies.cmake, which compiles it.
set(LUMO_MOVIE_HAXE_ARGS_host_runs -D swf-script-timeout=1)
# A stage larger than lumo-play's default frame buffer (tests/lumo_play.cmake).
set(LUMO_MOVIE_HAXE_ARGS_wide_stage -swf-header 8000:2000:24:ffffff)
