// Placeholder so that an empty source folder still makes a library.
