#include "app/App.h"

int main(int argc, char** argv) { return cashdrill::runCashdrill(argc, argv); }
