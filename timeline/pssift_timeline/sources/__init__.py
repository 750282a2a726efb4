"""What pssift-timeline draws besides a stream read through the module: saved tables of
pssift-probe (packs, packets) and pssift-check (units, violations), and psSIFT's level-1
report."""
