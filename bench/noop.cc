// The floor for start-up: a static program that does nothing.
int main() { return 0; }
