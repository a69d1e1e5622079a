# The lumo-play host prints, after every frame, what the demo movie's main timeline shows on standard
# error (standard output stays for trace output only); --dump adds the readable display tree (a "." in the
# patterns stands for the line breaks and quotes).
lumo_play_test(lumo_play_prints_each_frame 0 "--frames 4 ${LUMO_DEMO_MOVIE}"
  "-DSTDERR_MATCH=frame 4: main timeline frame [34]/24 playing; shows 1: Shape #1; 2: Shape #2 at 250,60; 3: MovieClip #4 .spinner. at [0-9.,]+ frame [34]/8 playing")
lumo_play_test(lumo_play_dumps_the_display_tree 0 "--frames 2 --dump ${LUMO_DEMO_MOVIE}"
  "-DSTDERR_MATCH=  root MovieClip frame [12]/24 playing.    1: Shape #1.    2: Shape #2 at 250,60.    3: MovieClip #4 .spinner. at [0-9.,]+ frame [12]/8 playing.      1: Shape #3[^\n]*.    -: TextField at 12,8 filters 1")
lumo_play_test(lumo_play_dumps_the_draw_statistics 0 "--frames 2 --dump ${LUMO_DEMO_MOVIE}"
  "-DSTDERR_MATCH=frame 2: .*draw statistics: 7 objects drawn; .*glow .Filter.: [0-9]+ blits")
