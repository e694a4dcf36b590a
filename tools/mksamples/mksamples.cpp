// Placeholder until the sample maker lands.
int main() { return 0; }
