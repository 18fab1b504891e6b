// A library that loads but exports nothing: not a filter library.
int NotAFilter() { return 0; }
