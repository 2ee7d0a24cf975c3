// The least a program can be: a static C program that does nothing, the floor of a short run.
int main(void) { return 0; }
