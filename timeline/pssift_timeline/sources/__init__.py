"""The tables and reports that pssift-timeline draws: pssift-check's units and violations,
pssift-probe's packs and packets, and psSIFT's level-1 report."""
