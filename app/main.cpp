#include "Lancement.h"

#include "../search/DriveSource.h"

int main(int argc, char *argv[])
{
    return lancer(argc, argv, search::DriveSource::standard());
}
