/*
 * Starts the program through lancer(), whose result becomes the exit status.
 */
#include "Lancement.h"

#include "search/DriveSource.h"

int main(int, char *argv[])
{
    return lancer(argv, search::DriveSource::standard());
}
