# build
CC := gcc
all: main.o
	$(CC) -o app main.o
