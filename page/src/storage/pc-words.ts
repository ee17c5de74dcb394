// Whether storage messages use a PC's wording; set once the capability record arrives.

let on = false;

export function setPCWords(value: boolean): void {
  on = value;
}

export function pcWords(): boolean {
  return on;
}
