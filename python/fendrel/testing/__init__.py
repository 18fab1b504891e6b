"""What only the tests use, apart from the clips the scripts and bench/ make
too (fendrel): a deinterlaced file judged against its source (routes), the
sh blocks of a page run as written (pages), and melt run again after its
start-up race (melt; python3 -m fendrel.testing.melt for the shell tests).
"""
