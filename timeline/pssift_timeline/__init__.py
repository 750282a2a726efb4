"""pssift-timeline: one picture of a program stream's timing.

For a stream FILE it runs pssift-check and pssift-probe and draws, over one time axis, the
bitrate of each stream with the mux rate, each stream's decode slack with every underflow and
the 1 s delay limit, each buffer's fill with every overflow, and the pack clock with its
restarts and jumps. With --report it draws a saved psSIFT level-1 report as before.

Modules: cli (command line), run_check and run_report (the two modes), programs (finding and
running the programs), outputs (whole files or none), sources/ (the tables and the report),
clock (the time axis), reduce (bounded series), series and gather (what the picture shows),
draw and draw_report (the pictures), style (what they share).
"""
