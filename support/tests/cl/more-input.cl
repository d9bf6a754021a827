proc p {
  write never
