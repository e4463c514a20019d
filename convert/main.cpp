// Placeholder mfconvert: replaced by the real program.
int main() { return 0; }
