import { ToastHost } from '../ui/toast/ToastHost';
import { AppShell } from './shell/AppShell';

/** The page's root: the toast host around the shell, so anything in it can raise a toast. */
export function App() {
  return (
    <ToastHost>
      <AppShell />
    </ToastHost>
  );
}
