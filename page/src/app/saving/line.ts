// One job at a time, in asking order; each caller gets its own job's result or failure, and a
// failed job never stops the ones behind it.

export type Line = <T>(job: () => Promise<T> | T) => Promise<T>;

export function oneAtATime(): Line {
  let tail: Promise<unknown> = Promise.resolve();
  return <T>(job: () => Promise<T> | T): Promise<T> => {
    const run = tail.then(job, job) as Promise<T>;
    tail = run.catch(() => undefined);
    return run;
  };
}
