"""pssift-timeline: one picture of a program stream's timing.

For a stream FILE it reads the tables of pssift-probe and pssift-check from one reading through
the module pssift and draws, over one time axis, the bitrate of each stream with the mux rate,
each stream's decode slack with every underflow and the 1 s delay limit, each buffer's fill
with every overflow, and the pack clock with its restarts, jumps and the pack rules broken. With --report it draws a saved psSIFT level-1 report as before.

Modules: cli (command line), run_check and run_report (the two modes), module (finding the
module pssift), outputs (whole files or none), sources/ (saved tables and the report), clock
(the time axis), reduce (bounded series), series and gather (what the picture shows), rules
and texts (the check's rules, names in arrays), stretches (rules broken on most packs), draw,
drawer and draw_report (the pictures), style (what they share).
"""
