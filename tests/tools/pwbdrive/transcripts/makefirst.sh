# From a tree holding only the sources, make runs the saved makefile (its status kept in make.status);
# then the tree holds only the sources again
rm -rf main.dir obj
make -f main.mak > make.out 2>&1
echo status $? > make.status
rm -rf main.dir obj calls.log
