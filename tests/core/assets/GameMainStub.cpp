// The platform library calls the program's entry; these tests never run the platform loop.
int gameMain(int /*argc*/, const char ** /*argv*/) { return 0; }
