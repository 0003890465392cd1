# Lays data/ (FROM) into the game folder (TO). A file is copied with its time and left alone while
# source and copy have the same one, so that a build (cpack's among them) does not rewrite the files
# that running games and tests are reading.
file(COPY ${FROM}/ DESTINATION ${TO})
